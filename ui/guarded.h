#pragma once

// Slots for Qt's connections that hand any exception of their handler to the
// one top-level handler: Qt's signal dispatch is not exception safe, so
// nothing may leave a slot. The handlers themselves catch nothing.

#include "ui/application.h"

namespace kestravo {

template <class Object, class... Args>
auto Guarded(Object* object, void (Object::*handler)(Args...)) {
    return [object, handler](Args... args) {
        try {
            (object->*handler)(args...);
        } catch (...) {
            ReportCurrentException();
        }
    };
}

}  // namespace kestravo
