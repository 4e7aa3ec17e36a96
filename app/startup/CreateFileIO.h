#pragma once
// The program's file access: the folders of the options "res" and "xmppres"
// (plain files), then the working folder (scrambled files).
namespace Ro3 {

class CommandLineOptions;
class FileIO;

// A new file access with no reference taken.
FileIO* CreateFileIO(CommandLineOptions* options);

} // namespace Ro3
