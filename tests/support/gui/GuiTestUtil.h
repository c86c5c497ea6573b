#pragma once
// Helpers of the GUI tests: finding widgets by object name and acting on modal windows once they show.

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "support/WaitFor.h" // in the GUI test programs WaitFor keeps the event loop running

// The child of parent with that object name and type (nullptr when there is none).
template <typename T> T* Find(QWidget* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The same, and a test failure when there is none.
template <typename T> T* Expect(QWidget* parent, const char* name)
{
    T* w = Find<T>(parent, name);
    EXPECT_NE(nullptr, w) << name;
    return w;
}

// A click as the user makes it: only on a visible, enabled button (a test failure otherwise).
inline void ClickAsUser(QWidget* parent, const char* name)
{
    auto* b = Expect<QAbstractButton>(parent, name);
    if (!b)
        return;
    EXPECT_TRUE(b->isVisible() && b->isEnabled()) << name;
    if (b->isVisible() && b->isEnabled())
        b->click();
}

// Calls action with the active modal widget as soon as one shows (polled by a timer; after about
// ten seconds without one, action gets nullptr). Call before the blocking exec().
void WhenModal(std::function<void(QWidget*)> action);
// The same for the active modal widget that is not `exclude` (a second dialog over a first).
void WhenModalOtherThan(QWidget* exclude, std::function<void(QWidget*)> action);
// Processes the events that are pending now and those they post at once, without waiting for timers.
void ProcessPendingEvents();
