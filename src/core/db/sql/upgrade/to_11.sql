-- A stored run is keyed by the program's own identity of the job it watched,
-- not only by rclone's job number: rclone numbers its jobs from 1 again after
-- every restart, so one run of the program can watch several "job/1". Groups
-- stored before keep an empty key, which tells them apart as before. SQLite
-- cannot change a constraint in place: the table is rebuilt (foreign keys are
-- off while this runs, so the transferred items stay with their groups).
CREATE TABLE JobGroupInfo_rebuild (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionId TEXT NOT NULL,
    runKey TEXT NOT NULL DEFAULT '',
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
    bytes INTEGER DEFAULT 0,
    outcome TEXT,
    failure TEXT,
    UNIQUE (sessionId, runKey, jobGroupIdString)
);
INSERT INTO JobGroupInfo_rebuild (id, sessionId, runKey, jobGroupIdString, srcRemote, srcPath, dstRemote, dstPath,
    jobGroupType, startTime, totalBytes, transfers, totalTransfers, transferTime, errors, visible, bytes, outcome,
    failure)
SELECT id, sessionId, '', jobGroupIdString, srcRemote, srcPath, dstRemote, dstPath,
    jobGroupType, startTime, totalBytes, transfers, totalTransfers, transferTime, errors, visible, bytes, outcome,
    failure
FROM JobGroupInfo;
DROP TABLE JobGroupInfo;
ALTER TABLE JobGroupInfo_rebuild RENAME TO JobGroupInfo;
