// qzscene: the scene authoring and inspection tool. Each command lives in its own file.
#pragma once

namespace qzscene {

// Each takes the arguments after the command word and returns the process exit code.
int CmdBuild(int Argc, char** Argv);
int CmdInfo(int Argc, char** Argv);
int CmdList(int Argc, char** Argv);
int CmdExtract(int Argc, char** Argv);
int CmdRender(int Argc, char** Argv);
int CmdInstall(int Argc, char** Argv);
int CmdUninstall(int Argc, char** Argv);
int CmdInstalled(int Argc, char** Argv);
int CmdEntry(int Argc, char** Argv);

}  // namespace qzscene
