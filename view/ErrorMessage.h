#pragma once

#include "cad/Error.h"

#include <QString>

// An error whose description is already written for the planner (translated).
class PlannerError : public cad::Error {
public:
    PlannerError(cad::ErrorCode code, const QString& text) : cad::Error(code, text) {}
};

// What the planner reads of an error of the drawing: a sentence of the interface's language
// by the error's kind (a PlannerError's own text); the error's own description goes to the
// log with where it happened.
QString plannerErrorText(const cad::Error& e, const char* where);
// The same for an error that is no drawing error.
QString plannerErrorText(const std::exception& e, const char* where);
