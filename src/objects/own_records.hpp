// Records whose layout leaves no word that tells them from other records
// without reading past a short one: the LU solver (every word of it is a
// documented field, zero when new), the Kiv block and handles (their kind
// word comes last, after a values pointer), and random streams and summary
// tasks (both begin with a 0 type word, as a new LU solver does), and spline
// tasks (their tag is public, but the copy a task keeps of its fields lies
// behind the record, past the end of a host's copy of it). A pointer
// is judged by looking it up here, so nothing is read or written through a
// record of another kind, however short it is.
#pragma once

namespace zel {

enum class OwnRecord { LuSolver, KivBlock, KivGeneral, KivSparse, BrngStream, VslTask, DfTask };

// Noted after the record is made; false when the note could not be kept
// (the caller then releases the record and answers as for no memory).
bool Adopt(const void* record, OwnRecord kind);
// Before the record is released.
void Disown(const void* record);
// A live record of this kind made by this library.
bool Owns(const void* record, OwnRecord kind);

}  // namespace zel
