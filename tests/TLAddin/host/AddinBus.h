#pragma once

#include "tests/fixtures/TestBus.h"

#include <iterator>
#include <optional>

// A private bus for the add-in's log store, while the test keeps the data and
// configuration directories it had; the session bus address names it while
// this lives. Check that it came up with VERIFY_STARTED.
class AddinBus {
public:
    AddinBus()
    {
        const char* kept[] = {"TRACELET_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
        QList<QByteArray> values;
        for (const char* name : kept)
            values << qgetenv(name);
        bus_.emplace();
        for (int i = 0; i < int(std::size(kept)); ++i)
            qputenv(kept[i], values[i]);
        savedAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
    }

    ~AddinBus()
    {
        bus_.reset();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_);
    }

    tracelet::testing::TestBus& bus() { return *bus_; }
    const QString& startFailure() const { return bus_->startFailure(); }

private:
    std::optional<tracelet::testing::TestBus> bus_;
    QByteArray savedAddress_;
};
