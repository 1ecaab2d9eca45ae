#pragma once
namespace pd7 {
class SApplication;
// Registers the toolkit's own window and skin kinds with the application.
void RegisterToolkitKinds(SApplication& app);
} // namespace pd7
