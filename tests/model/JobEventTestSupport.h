#pragma once

#include "model/JobEventGroup.h"
#include "model/ModelContext.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <memory>

namespace tavrin::test {

// Pins the current locale (and with it the currency step) for a scope.
class PinnedLocale {
public:
    explicit PinnedLocale(const char *name)
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~PinnedLocale() { QLocale::setDefault(m_previous); }
    PinnedLocale(const PinnedLocale &) = delete;
    PinnedLocale &operator=(const PinnedLocale &) = delete;

private:
    QLocale m_previous;
};

// Every job-event test starts from an empty registry with the gate open and
// amounts rounded to cents.
class JobEventTest : public ::testing::Test {
protected:
    JobEventTest() { ModelContext::reset(); }
    ~JobEventTest() override { ModelContext::reset(); }

    template <class T> static std::shared_ptr<T> make(int type)
    {
        auto event = std::dynamic_pointer_cast<T>(JobEventGroup::jobEventByType(type));
        EXPECT_NE(event, nullptr) << "type code " << type;
        return event;
    }

    PinnedLocale m_locale { "en_US" };
};

} // namespace tavrin::test
