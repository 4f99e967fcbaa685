// The threads of this process, read from /proc, and OpenCV's worker pool kept in a known state:
// reset to OpenCV's default size at start-up, and shrunk to one thread on an orderly shutdown
// unless the exit sequence is already running. A target of its own, so only programs that use
// OpenCV link it.
#pragma once

#include <cstddef>
#include <vector>

// The "Threads:" count of /proc/self/status; 1 when the file cannot be read. Throws
// std::out_of_range when its first 1024 bytes hold no such entry.
int ProcThreadCount();
// The thread ids listed in /proc/self/task, in listing order; empty when it cannot be read.
std::vector<std::size_t> ProcThreads();

// Makes later DeinitiOpenCV calls do nothing; runs as an exit handler.
void PreventDeinit();
// Puts OpenCV back to its default number of threads and registers PreventDeinit with atexit.
// Runs once among the static initialisers of every program that links this code.
void ReinitOpenCV();
// Reduces OpenCV to one thread and waits (about 51 ms at most) until the pool's other threads
// have ended. Does nothing once PreventDeinit has run, or when OpenCV already uses one thread.
void DeinitiOpenCV();
