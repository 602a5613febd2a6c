-- Run tickets, runs held for review, bans, the refused-record memory and
-- the moderators' audit.

-- listed: on its board; held: waits for a moderator; removed: by one.
ALTER TABLE runs ADD COLUMN status TEXT NOT NULL DEFAULT 'listed';
-- The ticket the run was played on (NULL: sent without one).
ALTER TABLE runs ADD COLUMN ticket TEXT;
-- Why it was held, and what its inputs measured, for moderators.
ALTER TABLE runs ADD COLUMN review TEXT NOT NULL DEFAULT '';
CREATE INDEX runs_status ON runs (status, seq);
-- A player's best listed run on a board, when an entry is worked out anew.
CREATE INDEX runs_best ON runs (board, player_id, status, score DESC, seq);

ALTER TABLE players ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;
-- Runs of the player a moderator removed: their later runs wait for review.
ALTER TABLE players ADD COLUMN removed_runs INTEGER NOT NULL DEFAULT 0;

-- One ticket a run: handed out by POST /v1/tickets, spent by the run sent on it.
CREATE TABLE run_tickets (
    ticket TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players (id),
    board TEXT NOT NULL,
    -- The seed of the run's track, 64 bits as a decimal text.
    seed TEXT NOT NULL,
    issued_ms INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL,
    -- NULL while it is open.
    spent_ms INTEGER,
    -- How it was spent: listed, held, refused:REASON, replaced, reset.
    outcome TEXT NOT NULL DEFAULT '',
    run_id TEXT
);
CREATE INDEX run_tickets_open ON run_tickets (player_id, board, issued_ms);
CREATE INDEX run_tickets_expiry ON run_tickets (expires_ms);

-- Records refused after their replay (SHA-256 of their bytes): sent again,
-- they are answered from here without a second replay.
CREATE TABLE refused_records (
    digest TEXT PRIMARY KEY,
    reason TEXT NOT NULL,
    message TEXT NOT NULL,
    refused_ms INTEGER NOT NULL
);
CREATE INDEX refused_records_age ON refused_records (refused_ms);

-- Every moderation command: when, what, on whom or what, why, what changed.
CREATE TABLE moderation_audit (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    at_ms INTEGER NOT NULL,
    command TEXT NOT NULL,
    target TEXT NOT NULL,
    reason TEXT NOT NULL,
    changed TEXT NOT NULL
);
