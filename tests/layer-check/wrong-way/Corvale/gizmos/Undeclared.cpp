// A folder of the tray application that no layer declares.
