/*
 * Makes the event's variables collection on first read and hands back that same shared one.
 */
#include "TLAddin/host/clsEvent.h"

namespace tracelet::addin {

std::shared_ptr<addin::colVariables> clsEvent::colVariables()
{
    if (!variables_)
        variables_ = std::make_shared<addin::colVariables>();
    return variables_;
}

} // namespace tracelet::addin
