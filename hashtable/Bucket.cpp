/*
 * A single bucket with an arena of its own. Its methods pass the work to a BucketRef made for each
 * call over the header and space. BucketRef does not check positions, so the methods that take one
 * check it first.
 */
#include "hashtable/HashTable.h"
#include "hashtable/KeyOrder.h"

// Without a crowd set the bucket never turns crowded, however many keys it holds.
TBucket::TBucket(int ACapacity) : FSpace{&FArena, nullptr, ACapacity > 0 ? ACapacity : 0, true} {}

hashtable_detail::BucketRef TBucket::Ref() const {
  return {FHeader, FSpace};
}

void TBucket::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
}

int TBucket::Count() const {
  return static_cast<int>(FHeader.count);
}

int TBucket::Capacity() const {
  return Ref().Capacity();
}

TKeyView TBucket::Get(int Index) const {
  CheckIndex(Index);
  return Ref().Get(Index);
}

void* TBucket::GetObject(int Index) const {
  CheckIndex(Index);
  return Ref().GetObject(Index);
}

void TBucket::PutObject(int Index, void* AObject) {
  CheckIndex(Index);
  Ref().PutObject(Index, AObject);
}

int TBucket::CompareStrings(std::string_view S1, std::string_view S2) {
  return hashtable_detail::CompareKeys(S1, S2);
}

bool TBucket::Find(std::string_view S, int& Index) const {
  return Ref().Find(S, Index);
}

int TBucket::IndexOf(std::string_view S) const {
  return Ref().IndexOf(S);
}

void TBucket::InsertItem(int Index, std::string_view S, void* AObject) {
  // Index may equal Count(), which appends.
  if (Index < 0 || Index > Count()) throw EListError(Index);
  Ref().InsertItem(Index, S, AObject);
}

int TBucket::AddObject(std::string_view S, void* AObject) {
  return Ref().AddObject(S, AObject);
}

void TBucket::Delete(int Index) {
  CheckIndex(Index);
  Ref().Delete(Index);
}

void TBucket::Clear() {
  Ref().Clear();
}

void TBucket::SetSorted(bool Value) {
  if (Value == FSpace.Sorted) return;
  // Find halves its range by key order, so the entries are sorted before the flag is set; equal
  // keys keep their relative order.
  if (Value) Ref().Sort();
  FSpace.Sorted = Value;
}
