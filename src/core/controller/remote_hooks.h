#pragma once
// Gives the file listings the remote list's records (a Dropbox Business remote
// gets "/" after its colon). Called once at start-up.

void registerRemoteHooks();
