/*
 * Shared fixtures for project tests. A recursive comparison reports every key path at which two
 * stored dictionaries differ, and a recording delegate stands in for the client, keeping what the
 * project asks and tells it. ProjectTest points the "RootDirectory" user default at a temporary
 * folder for each test and removes the key afterwards. Its static helpers build flat-rate and
 * payment events through JobEventTest's make and read or write raw files under the project save
 * path.
 */
#pragma once

#include "JobEventTestSupport.h"
#include "model/FlatRateJobEvent.h"
#include "model/PaymentJobEvent.h"
#include "model/Project.h"
#include "model/ProjectDelegate.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::test {

// The key paths at which two stored dictionaries differ, for failure messages.
inline QStringList differingKeys(const QVariant &left, const QVariant &right, const QString &path = QString())
{
    // Maps are walked over the union of both key sets. A key present on one side only yields an
    // invalid QVariant from value() on the other, so it is reported at its path, for example
    // "/client/name".
    if (left.typeId() == QMetaType::QVariantMap && right.typeId() == QMetaType::QVariantMap) {
        const QVariantMap l = left.toMap();
        const QVariantMap r = right.toMap();
        QStringList keys = l.keys() + r.keys();
        keys.removeDuplicates();
        QStringList found;
        for (const QString &key : keys)
            found += differingKeys(l.value(key), r.value(key), path + u'/' + key);
        return found;
    }
    // Only lists of equal length are walked element by element; lists of different lengths fall
    // through and are compared as whole values at the list's own path.
    if (left.typeId() == QMetaType::QVariantList && right.typeId() == QMetaType::QVariantList
        && left.toList().size() == right.toList().size()) {
        QStringList found;
        // Element paths use the index, so the third element of "events" is reported as
        // "/events/2".
        for (qsizetype index = 0; index < left.toList().size(); ++index)
            found += differingKeys(
                left.toList()[index], right.toList()[index], path + u'/' + QString::number(index));
        return found;
    }
    // Leaves, and any pair whose types differ, are compared with QVariant equality.
    if (left == right)
        return {};
    return { path + QStringLiteral(": ") + left.toString() + QStringLiteral(" != ") + right.toString() };
}

inline void expectSameDictionaries(const QVariant &actual, const QVariant &expected)
{
    const QStringList differences = differingKeys(actual, expected);
    // All differences go into one failure message, one per line; no differences means the check
    // passes.
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

// A client as the project sees it, recording what the project tells it.
class RecordingProjectDelegate final : public ProjectDelegate {
public:
    QString clientName() const override { return name; }
    // Pre-increments, so the first call returns "1" and the next "2"; lastNumber always holds the
    // last number handed out.
    QString nextProjectNumber() override { return QString::number(++lastNumber); }
    // Only records the number reported by the project; it does not move lastNumber.
    void incrementLastProjectNumber(const QString &number) override { numbersHeard.append(number); }
    // Every call is appended in order, so tests can check the whole sequence of timer states.
    void setTimerRunning(bool running) override { timerStates.push_back(running); }
    bool checkTimerRunning() const override { return clientTimerRunning; }
    // The same rate is returned whatever user info is passed; it is empty unless a test sets it.
    std::optional<double> rateForConnectedUserInfo(const QVariantMap &) const override { return rate; }

    QString name = QStringLiteral("Client");
    int lastNumber = 0;
    QStringList numbersHeard;
    std::vector<bool> timerStates;
    bool clientTimerRunning = false;
    std::optional<double> rate;
};

// Every project test starts from an empty model with the data folder in a
// fresh temporary folder of its own.
class ProjectTest : public JobEventTest {
protected:
    // m_root is constructed before this body runs, so its path already exists when stored. The
    // destructor body runs before m_root is destroyed, so the key goes first and the folder is
    // deleted afterwards.
    ProjectTest() { UserDefaults::standard().setObject(m_root.path(), QStringLiteral("RootDirectory")); }
    ~ProjectTest() override { UserDefaults::standard().removeObjectForKey(QStringLiteral("RootDirectory")); }

    static std::shared_ptr<FlatRateJobEvent> flatRate(double amount, int paid = 0)
    {
        auto event = make<FlatRateJobEvent>(FlatRateJobEventType);
        event->setJobEventRate(amount);
        event->setJobEventPaid(paid);
        return event;
    }

    static std::shared_ptr<PaymentJobEvent> payment(double amount)
    {
        auto event = make<PaymentJobEvent>(PaymentJobEventType);
        event->setJobEventRate(amount);
        return event;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as an empty array, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeAll(const QString &path, const QByteArray &bytes)
    {
        // Creates the project save folder whatever path is given, so writes into that folder work
        // on a fresh temporary root. Success needs both a successful open and every byte written.
        QDir().mkpath(Project::projectSavePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_root;
};

} // namespace tavrin::test
