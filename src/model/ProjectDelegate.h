#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tavrin {

// What a project asks of the client that owns it. The client implements it
// and sets itself as the delegate of each project it holds; it clears the
// link (setDelegate(nullptr)) before it lets a project go.
class ProjectDelegate {
public:
    virtual ~ProjectDelegate();

    virtual QString clientName() const = 0;
    // The number a new project of this client takes; advances the counter.
    virtual QString nextProjectNumber() = 0;
    // A project's number was set: a number that reads as a non-zero integer
    // becomes the client's (or the client list's) last project number.
    virtual void incrementLastProjectNumber(const QString &number) = 0;
    // A timer of one of the client's projects started or stopped; `running`
    // is the project's answer to checkTimerRunning().
    virtual void setTimerRunning(bool running) = 0;
    virtual bool checkTimerRunning() const = 0;
    // The rate the client's rate group (or the default group) gives the
    // connected user described by `info`; none when no group names one.
    virtual std::optional<double> rateForConnectedUserInfo(const QVariantMap &info) const = 0;
};

} // namespace tavrin
