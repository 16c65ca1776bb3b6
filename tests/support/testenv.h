#pragma once
#include <QString>

namespace valdrin::test {

// The Firebird server the test script starts on localhost (empty host: not available).
struct ServerConfig {
    QString host;      // "127.0.0.1" or "127.0.0.1/3050"
    QString user;      // SYSDBA
    QString password;  // from the test script's setting, never a constant here
    QString directory; // folder the server may create database files in
    bool available() const { return !host.isEmpty() && !password.isEmpty() && !directory.isEmpty(); }
};

ServerConfig serverConfig();

// True when the test run demands every server test to run (CI): a missing server is then a failure.
bool serverRequired();

} // namespace valdrin::test
