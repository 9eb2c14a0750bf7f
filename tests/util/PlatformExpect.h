/*
 * Provides a gtest macro that runs a statement and records a non-fatal failure when it throws
 * nothing, throws another standard exception, or carries a different message.
 */
#pragma once
// Checks an exception's kind and its user-facing message together.
#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

// Handlers are tried in order, so the one for Kind must stand before std::exception, which would
// also catch a Kind derived from it.
#define EXPECT_THROW_MESSAGE(statement, Kind, message)                                  \
    do {                                                                                \
        try {                                                                           \
            statement;                                                                  \
            ADD_FAILURE() << "expected " #Kind " from " #statement;                     \
        } catch (const Kind& e) {                                                       \
            EXPECT_EQ(QString(message), e.Message()) << #statement;                     \
        } catch (const std::exception& e) {                                             \
            ADD_FAILURE() << "expected " #Kind ", got another exception: " << e.what(); \
        }                                                                               \
    } while (false)
