#pragma once

// Defines a plain setter that records the change before assigning the member.
#define CAD_DB_SETTER(Class, Method, Type, member)                                                                     \
    void Class::Method(Type value)                                                                                     \
    {                                                                                                                  \
        assertWriteEnabled();                                                                                          \
        member = value;                                                                                                \
    }
