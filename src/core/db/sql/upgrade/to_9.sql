-- Job groups become unique per program run instead of per group name. SQLite
-- cannot change a constraint in place: the table is rebuilt (foreign keys are
-- off while this runs, so the transferred items stay with their groups).
CREATE TABLE JobGroupInfo_rebuild (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionId TEXT NOT NULL,
    jobGroupIdString TEXT NOT NULL,
    srcRemote TEXT,
    srcPath TEXT,
    dstRemote TEXT,
    dstPath TEXT,
    jobGroupType TEXT,
    startTime TEXT NOT NULL,
    totalBytes INTEGER DEFAULT 0,
    transfers INTEGER DEFAULT 0,
    totalTransfers INTEGER DEFAULT 0,
    transferTime REAL DEFAULT 0.0,
    errors INTEGER DEFAULT 0,
    visible INTEGER DEFAULT 1,
    UNIQUE (sessionId, jobGroupIdString)
);
INSERT INTO JobGroupInfo_rebuild (id, sessionId, jobGroupIdString, srcRemote, srcPath, dstRemote, dstPath,
    jobGroupType, startTime, totalBytes, transfers, totalTransfers, transferTime, errors, visible)
SELECT id, sessionId, jobGroupIdString, srcRemote, srcPath, dstRemote, dstPath,
    jobGroupType, startTime, totalBytes, transfers, totalTransfers, transferTime, errors, visible
FROM JobGroupInfo;
DROP TABLE JobGroupInfo;
ALTER TABLE JobGroupInfo_rebuild RENAME TO JobGroupInfo;
