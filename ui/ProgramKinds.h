#pragma once
namespace pd7 {
class SApplication;
// Registers the program's own window and skin kinds with the toolkit.
void RegisterProgramKinds(SApplication& app);
} // namespace pd7
