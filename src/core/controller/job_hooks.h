#pragma once
// Registers the saved jobs with the connection list: a renamed connection takes
// its jobs along, a deleted one deletes them. Called once at start-up.

void registerJobHooks();
