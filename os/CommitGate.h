// Where a program that ends itself on a signal meets the files it is putting in place: closing
// the gate waits for a file being put in place and keeps any other from starting, and the named
// temporary files still open are known, so that ending the process then leaves every target
// either replaced whole or as it was, with nothing beside it.
#pragma once

#include <csignal>
#include <mutex>
#include <string>

namespace os {

// Held while a file is put in place; waits for ever once the gate is closed, or when one of the
// signals CancelCommitsOn names has arrived and waits to be taken.
std::unique_lock<std::mutex> EnterCommitGate();
// Waits for a file being put in place, then keeps the gate closed for the rest of the process.
void CloseCommitGate();
// For a program that ends itself on `signals`: one that has arrived cancels every later commit,
// even before the program has seen it. Called before other threads start.
void CancelCommitsOn(const sigset_t& signals);
// One of those signals has arrived and waits to be taken.
bool CancellingSignalArrived();

// mkostemp with O_CLOEXEC, the file known until ForgetTemporary; -1 with errno when it fails.
int MakeTrackedTemporary(std::string& pattern);
void ForgetTemporary(const std::string& path);
// Removes the known temporary files and keeps any more from being made: for a process about to
// end without unwinding.
void RemoveTrackedTemporaries();

}  // namespace os
