-- The rank index: per board, the number of entries in each block of 2^20
-- sort keys (level 1) and of 2^10 sort keys (level 2). With board_scores (the
-- count of each score) the rank of any entry, and the entry at any rank, is a
-- sum over a few hundred rows, however many players share a score.
CREATE TABLE board_blocks (
    board TEXT NOT NULL,
    level INTEGER NOT NULL,
    block BIGINT NOT NULL,
    players BIGINT NOT NULL,
    PRIMARY KEY (board, level, block)
);
INSERT INTO board_blocks (board, level, block, players)
    SELECT board, 1, sort_key >> 20, COUNT(*) FROM board_entries GROUP BY board, sort_key >> 20;
INSERT INTO board_blocks (board, level, block, players)
    SELECT board, 2, sort_key >> 10, COUNT(*) FROM board_entries GROUP BY board, sort_key >> 10;

-- 1 + the entries before the sort key k on board b. A sort key is
-- ((4194303 - score) << 40) + seq (Store::sortKey; 4194303 is the highest score).
CREATE FUNCTION board_rank(b TEXT, k BIGINT) RETURNS BIGINT LANGUAGE sql STABLE AS $$
    SELECT (1
        + (SELECT COALESCE(SUM(players), 0) FROM board_scores
           WHERE board = b AND score > 4194303 - (k >> 40)::INTEGER)
        + (SELECT COALESCE(SUM(players), 0) FROM board_blocks
           WHERE board = b AND level = 1 AND block >= ((k >> 40) << 20) AND block < (k >> 20))
        + (SELECT COALESCE(SUM(players), 0) FROM board_blocks
           WHERE board = b AND level = 2 AND block >= ((k >> 20) << 10) AND block < (k >> 10))
        + (SELECT COUNT(*) FROM board_entries
           WHERE board = b AND sort_key >= ((k >> 10) << 10) AND sort_key < k))::BIGINT
$$;

-- The sort key of the entry at 0-based place `off` on board b, or NULL past
-- the end: down the scores, then the blocks, counting.
CREATE FUNCTION board_key_at(b TEXT, off BIGINT) RETURNS BIGINT LANGUAGE plpgsql STABLE AS $$
DECLARE
    rest BIGINT := off;
    s INTEGER;
    coarse BIGINT;
    fine BIGINT;
    n BIGINT;
    found_it BOOLEAN := FALSE;
    k BIGINT;
BEGIN
    IF off < 0 THEN
        RETURN NULL;
    END IF;
    FOR s, n IN SELECT score, players FROM board_scores WHERE board = b ORDER BY score DESC LOOP
        IF rest < n THEN
            found_it := TRUE;
            EXIT;
        END IF;
        rest := rest - n;
    END LOOP;
    IF NOT found_it THEN
        RETURN NULL;
    END IF;
    found_it := FALSE;
    FOR coarse, n IN SELECT block, players FROM board_blocks
                  WHERE board = b AND level = 1 AND block >= ((4194303 - s)::BIGINT << 20)
                    AND block < ((4194303 - s + 1)::BIGINT << 20) ORDER BY block LOOP
        IF rest < n THEN
            found_it := TRUE;
            EXIT;
        END IF;
        rest := rest - n;
    END LOOP;
    IF NOT found_it THEN
        RETURN NULL;
    END IF;
    found_it := FALSE;
    FOR fine, n IN SELECT block, players FROM board_blocks
                  WHERE board = b AND level = 2 AND block >= (coarse << 10) AND block < ((coarse + 1) << 10)
                  ORDER BY block LOOP
        IF rest < n THEN
            found_it := TRUE;
            EXIT;
        END IF;
        rest := rest - n;
    END LOOP;
    IF NOT found_it THEN
        RETURN NULL;
    END IF;
    SELECT sort_key INTO k FROM board_entries WHERE board = b AND sort_key >= (fine << 10)
        ORDER BY sort_key OFFSET rest LIMIT 1;
    RETURN k;
END
$$;

-- A committed write of each process's health probe (/readyz): a database
-- that takes no writes is not ready.
CREATE TABLE server_heartbeats (
    process TEXT PRIMARY KEY,
    beat_ms BIGINT NOT NULL
);

-- Token buckets shared by every process (rate limits, CPU budgets). Not
-- logged: after a crash of the database they start full again.
CREATE UNLOGGED TABLE rate_buckets (
    key TEXT PRIMARY KEY,
    tokens DOUBLE PRECISION NOT NULL,
    taken DOUBLE PRECISION NOT NULL,
    updated_ms BIGINT NOT NULL
);
