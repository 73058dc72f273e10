#pragma once

// What the user centre gave the terminal for one login, held by several services. A login that ends
// (logout) or never completes (rolled back) forgets all of it in one place, so nothing of one user
// is left for the next.
class MRVUserCaches
{
public:
    // Custom brokers, favourites, relay servers, risk templates, rules and applications, time rules,
    // account groups and the accounts' links to them. GUI thread.
    static void clear();
};
