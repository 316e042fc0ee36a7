// A symbolic link to a file, for tests of what follows links. Wine maps the
// links of the Unix side and makes none of its own, so there the link is
// made with the system's ln and asked after with test -L: a Windows program
// under Wine starts a Unix program as it would a Windows one, but its exit
// status does not come back, so the shell writes its answer to a file. On
// Windows it is a symbolic link, made only for a user allowed to make one.
#pragma once

#include <string>

class FileLink {
public:
    // A link at link (a Windows path) to target (relative to the link's
    // folder, with "/" between its parts).
    FileLink(std::string const& link, std::string const& target);
    FileLink(FileLink const&) = delete;
    FileLink& operator=(FileLink const&) = delete;

    // False when no link could be made.
    bool made() const { return wasMade; }
    // Under Wine a link is always made: a test may skip only on Windows.
    static bool onWine();
    // The link is there and still a link.
    bool isLink() const;

private:
    std::string link;
    bool wasMade = false;
};
