/*
 * Each constructor formats its whole message before the standard base copies it, so File need not
 * outlive the call.
 */
#include "hashtable/Errors.h"

#include <string>

EListError::EListError(int Index)
    : std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")") {}

EAssertionFailed::EAssertionFailed(const char* File, int Line)
    : std::logic_error(std::string("Assertion failure (") + File + ", line " +
                       std::to_string(Line) + ")") {}
