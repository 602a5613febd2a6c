-- Players, accepted runs, and per board the best run of each player.
CREATE TABLE players (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    -- SHA-256 of the bearer token; the token itself is never stored.
    token_hash TEXT NOT NULL UNIQUE,
    created_ms INTEGER NOT NULL
);

-- Every accepted run, kept for watching. seq orders runs by acceptance, so
-- of two equal scores the earlier run ranks first.
CREATE TABLE runs (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    board TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES players (id),
    score INTEGER NOT NULL,
    steps INTEGER NOT NULL,
    -- What makes two runs the same run on a board (see RunFingerprint).
    fingerprint TEXT NOT NULL,
    record TEXT NOT NULL,
    accepted_ms INTEGER NOT NULL,
    UNIQUE (board, fingerprint)
);
CREATE INDEX runs_player ON runs (player_id);

-- The best run of each player on each board. sort_key orders a board in one
-- index: higher scores first, then earlier runs.
CREATE TABLE board_entries (
    board TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES players (id),
    score INTEGER NOT NULL,
    sort_key INTEGER NOT NULL,
    run_id TEXT NOT NULL,
    achieved_ms INTEGER NOT NULL,
    PRIMARY KEY (board, player_id)
);
CREATE UNIQUE INDEX board_entries_order ON board_entries (board, sort_key);

-- How many players hold each score on each board: a rank is a sum over the
-- few distinct scores above it, not a count over every player.
CREATE TABLE board_scores (
    board TEXT NOT NULL,
    score INTEGER NOT NULL,
    players INTEGER NOT NULL,
    PRIMARY KEY (board, score)
);

-- Secrets made on first start and shared by every process on this database.
CREATE TABLE server_secrets (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
