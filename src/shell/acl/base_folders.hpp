#pragma once
// Where the base-folder variables of the file-system scope point on this
// machine. The application folders are named after the application identifier.
//
// Linux (XDG):   $APPCONFIG    $XDG_CONFIG_HOME/<id>   (~/.config/<id>)
//                $APPDATA      $XDG_DATA_HOME/<id>     (~/.local/share/<id>)
//                $APPLOCALDATA $XDG_DATA_HOME/<id>
//                $APPCACHE     $XDG_CACHE_HOME/<id>    (~/.cache/<id>)
//                $APPLOG       $XDG_DATA_HOME/<id>/logs
// Windows:       $APPCONFIG, $APPDATA       %APPDATA%\<id>
//                $APPLOCALDATA, $APPCACHE   %LOCALAPPDATA%\<id>
//                $APPLOG                    %LOCALAPPDATA%\<id>\logs
// Also $HOME, $CONFIG, $DATA, $LOCALDATA, $CACHE, $TEMP, $RUNTIME (Linux), $EXE,
// $RESOURCE (the executable's folder) and $FONT (Linux); the user folders
// ($DESKTOP, $DOCUMENT, ...) stay unresolved, so patterns naming them match nothing.

#include <string>

#include "shell/acl/path_scope.hpp"

namespace calvex::shell {

BaseFolderResolver default_base_folders(std::string identifier);

}  // namespace calvex::shell
