#pragma once
// Registers the remote list, the provider list and the mount options with the
// steps that run when a connection is selected. Called once at start-up.

void registerRemoteHooks();
