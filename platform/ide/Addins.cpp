/*
 * Keeps the environment's list of known add-ins, each created by add and owned by the collection.
 * Connecting or disconnecting an entry goes through a connector function when one is installed;
 * otherwise the entry just records the new state.
 */
#include "platform/ide/Addins.h"

namespace tracelet::ide {

Addin::Addin(Addins& collection, QString progId, QString description)
    : collection_(collection), progId_(std::move(progId)), description_(std::move(description))
{
}

// Without a connector, only the flag changes and no add-in code runs.
void Addin::setConnect(bool connect)
{
    // The manager hears every request: it may have one pending to cancel.
    if (collection_.connector())
        collection_.connector()(*this, connect);
    else
        connected_ = connect;
}

Addin& Addins::Item(int index) const { return itemAt(items_, index); }

Addin& Addins::Item(const QString& progId) const { return itemNamed(items_, progId, &Addin::ProgId); }

Addin& Addins::add(const QString& progId, const QString& description)
{
    // Each Addin lives on the heap, so references returned here stay valid as more entries are
    // added.
    items_.push_back(std::make_unique<Addin>(*this, progId, description));
    return *items_.back();
}

} // namespace tracelet::ide
