# The layers of the core library, bottom first, and the layers each one may use. Code depends only
# downwards: a layer includes its own headers and those of the layers listed for it, nothing else.
# Every folder of CorvaleCore/ is one layer; a new folder needs a line here before it builds.
#
# Read by CorvaleCore/CMakeLists.txt (one static library per layer, all linked into the one shared
# CorvaleCore) and by CheckLayerIncludes.cmake (the build fails on an include that points the wrong
# way).
set(CORVALE_LAYERS runtime coding model platform storage capture history shortcuts paste settings services app)
set(CORVALE_LAYER_runtime_USES)
set(CORVALE_LAYER_coding_USES runtime)
set(CORVALE_LAYER_model_USES coding runtime)
set(CORVALE_LAYER_platform_USES model coding runtime)
set(CORVALE_LAYER_storage_USES model coding runtime)
set(CORVALE_LAYER_capture_USES platform model coding runtime)
set(CORVALE_LAYER_history_USES capture storage platform model coding runtime)
set(CORVALE_LAYER_shortcuts_USES platform model coding runtime)
set(CORVALE_LAYER_paste_USES platform model coding runtime)
set(CORVALE_LAYER_settings_USES shortcuts capture storage platform model coding runtime)
set(CORVALE_LAYER_services_USES settings capture storage platform model coding runtime)
# The application's logic without Qt: how the subsystems work together.
set(CORVALE_LAYER_app_USES services settings paste shortcuts history capture storage platform model coding runtime)

# Folders of the platform layer that hold its implementations; other layers reach them only through
# the factories declared beside the platform interfaces (openPasteboard, openWorkspace).
set(CORVALE_PLATFORM_PRIVATE_FOLDERS x11 wayland)

# The programs built on the core, with the layers they may use.
set(CORVALE_PROGRAMS CorvaleCapture Corvale)
set(CORVALE_PROGRAM_CorvaleCapture_USES capture platform model coding runtime)
# The tray application sits on top of every layer and is the one place where Qt may be used.
set(CORVALE_PROGRAM_Corvale_USES app services settings paste shortcuts history capture storage platform model coding runtime)
set(CORVALE_QT_PROGRAMS Corvale)

# The folders of the tray application, bottom first, and the folders each one may use, as for the
# core's layers: the shared look (symbols, artwork, palette, window fitting, Qt imaging) and the
# application's presence on the session bus and its client of the desktop portals at the bottom; the tray icon with its menus, the windows,
# the restore alerts, the update check and the sub-commands (clients of the bus) on them; and the
# shell on top, composing them. Every folder of Corvale/ is one of them; the files beside the folders
# (the program's entry point) may use them all.
set(CORVALE_APP_FOLDERS look bus portal status windows restore updates commands shell)
set(CORVALE_APP_FOLDER_look_USES)
set(CORVALE_APP_FOLDER_bus_USES)
set(CORVALE_APP_FOLDER_portal_USES)
set(CORVALE_APP_FOLDER_status_USES look)
set(CORVALE_APP_FOLDER_windows_USES look)
set(CORVALE_APP_FOLDER_restore_USES look)
set(CORVALE_APP_FOLDER_updates_USES look)
set(CORVALE_APP_FOLDER_commands_USES bus)
set(CORVALE_APP_FOLDER_shell_USES commands updates restore windows status portal bus look)
# Folders of Corvale/ that hold no code of its own.
set(CORVALE_APP_RESOURCE_FOLDERS assets)
