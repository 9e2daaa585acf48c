#pragma once
// The web service's login flag. Nothing in the game logs in, so the medal and score-board
// calls that wait for it never run.

class WebScores {
public:
    static inline bool isLoggedIn = false;

    WebScores() = delete;
};
