#pragma once

// The application's tests are QTest classes, one per *Test.cpp file and named after it, all in one
// binary (CorvaleAppTests). Each file registers its class; `CorvaleAppTests Name [QTest options]`
// runs one class, which is how CTest runs them, and no name runs them all.
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace corvale::testing {

using QtTestFactory = std::function<std::unique_ptr<QObject>()>;

/// Every registered test class by name.
[[nodiscard]] std::map<std::string, QtTestFactory>& registeredQtTests();

struct QtTestRegistration {
    QtTestRegistration(const char* name, QtTestFactory factory) {
        registeredQtTests().emplace(name, std::move(factory));
    }
};

}  // namespace corvale::testing

#define CORVALE_REGISTER_QTEST(Class)                                               \
    static const ::corvale::testing::QtTestRegistration corvaleRegistration##Class( \
        #Class, [] { return std::unique_ptr<QObject>(new Class()); })
