/*
 * Holds five independent counters that are set and read one by one. No setter checks a range or
 * touches another counter, so one figure can be known while the others still stand at -1.
 */
#pragma once
// Match-making figures of one tournament: its players and matchers, and the
// global users online, match-making users and match players; -1 when unknown.
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

class MatchMakingInfo : public Object {
    RO3_DECLARE_RTTI
public:
    // Delegates to the constructor below, so a new counter needs its -1 here and its parameter
    // there.
    MatchMakingInfo() : MatchMakingInfo(-1, -1, -1, -1, -1) {}
    // All five parameters have the same type, so the compiler accepts swapped arguments; callers
    // must keep the order of players, matchers, users online, match-making users, match players.
    MatchMakingInfo(int32_t players, int32_t matchers, int32_t usersOnline, int32_t matchMakingUsers,
                    int32_t matchPlayers)
        : mPlayers(players), mMatchers(matchers), mUsersOnline(usersOnline), mMatchMakingUsers(matchMakingUsers),
          mMatchPlayers(matchPlayers)
    {
    }

    virtual int32_t GetPlayers() const { return mPlayers; }
    virtual void SetPlayers(int32_t value) { mPlayers = value; }
    virtual int32_t GetMatchers() const { return mMatchers; }
    virtual void SetMatchers(int32_t value) { mMatchers = value; }
    virtual int32_t GetUsersOnline() const { return mUsersOnline; }
    virtual void SetUsersOnline(int32_t value) { mUsersOnline = value; }
    virtual int32_t GetMatchMakingUsers() const { return mMatchMakingUsers; }
    virtual void SetMatchMakingUsers(int32_t value) { mMatchMakingUsers = value; }
    virtual int32_t GetMatchPlayers() const { return mMatchPlayers; }
    virtual void SetMatchPlayers(int32_t value) { mMatchPlayers = value; }

private:
    int32_t mPlayers;
    int32_t mMatchers;
    int32_t mUsersOnline;
    int32_t mMatchMakingUsers;
    int32_t mMatchPlayers;
};

} // namespace Ro3
