#pragma once

#include <QString>

// Base of the results of the trader manager's requests. A callback wrapper owns one and deletes it
// through this base after the completion function ran.
//   code 0 the request went through (the server's answer is in the subclass fields),
//   -1000 no trader for the id, -999 trader not ready, -9999 not sent or no reply;
//   start/stop: 1 some accounts failed, 2 all failed; settlement confirmation: the reply's code.
class MRVBaseCommandResult
{
public:
    MRVBaseCommandResult() = default;
    virtual ~MRVBaseCommandResult() = default;
    MRVBaseCommandResult(const MRVBaseCommandResult &) = default;
    MRVBaseCommandResult &operator=(const MRVBaseCommandResult &) = default;

    int code = 0;
    QString message;
};
