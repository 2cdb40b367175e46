/*
 * Hands out a new XdgFileManager on each call, as a FileManager.
 */
#include "CorvaleCore/platform/FileManagerFactory.h"

#include "CorvaleCore/platform/xdg/XdgFileManager.h"

namespace corvale {

std::shared_ptr<FileManager> desktopFileManager() { return std::make_shared<XdgFileManager>(); }

}  // namespace corvale
