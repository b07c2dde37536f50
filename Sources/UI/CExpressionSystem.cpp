/*
 * Evaluates layout variables, each holding either a permanent value or a short program of 16-bit
 * words over pooled float constants and other variables. Slots live in pages that never move: a
 * 16-bit index selects page and slot, and free slots are chained through nextFree. Each variable
 * records the variables whose programs read it, so setting a value re-runs those readers depth
 * first and queues their owners for an update. Taken lists and object watches are chained into the
 * system so that forgetObject and the destructor can clear their pointers.
 */
#include "UI/CExpressionSystem.h"

#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "Core/CTickWork.h"

namespace qen {

/// One variable slot: a permanent value or a program, and the variables that read it.
class CExpressionSystem::CVariable {
 public:
  // Program words: an operation, followed by a constant or variable index when the operation takes
  // one; codeLength words are in use.
  CBuffer<unsigned short, 24> code;
  int codeLength = 0;
  void* owner = nullptr;
  // Index of the next free slot, -1 at the end of the chain; meaningful only while the slot is
  // free.
  int nextFree = -1;
  float value = 0;
  // Indexes of the variables whose programs read this one; referrerCount entries are used, and the
  // capacity may be larger.
  CBuffer<unsigned short, 8> referrers;
  int referrerCount = 0;
};

/// 512 slots that never move while the system lives.
class CExpressionSystem::CPage : public CCheckedObject {
 public:
  // Held by pointer, so variable addresses handed out by registerVariable stay fixed.
  CVariable slots[PageSlots];
};

namespace {

// Refused registrations point at this, so callers always have a readable value.
const float ZeroValue = 0;
constexpr int MaxConstants = 65536;  // constant indexes are program words

template <class Buffer>
void toInlineStorage(Buffer& buffer) noexcept {
  buffer.freeData();
  buffer.allocinit(Buffer::InlineCount);
}

void writeLogLine(const char* format, int number) {
  char line[1024];
  std::snprintf(line, sizeof line, format, number);
  CConsole::writeToLog(line);
}

}  // namespace

// --- CExpression -------------------------------------------------------------------------

CExpressionSystem::CExpression& CExpressionSystem::CExpression::operator=(const CExpression& other) {
  // The guard matters: clear() on self-assignment would empty the program before it is copied.
  if (this != &other) {
    clear();
    addExpression(other);
  }
  return *this;
}

bool CExpressionSystem::CExpression::reserve(int n) noexcept {
  if (code.updateCapacity(n)) return true;
  // The heap refused: a partial program would compute something else, so none is kept.
  toInlineStorage(code);
  count = 0;
  return false;
}

void CExpressionSystem::CExpression::addExpression(const CExpression& other) {
  const int n = other.count;
  if (n == 0) return;
  // A failed reserve has already emptied this program, so nothing is appended.
  if (!reserve(count + n)) return;
  // other may be this program; its words sit below count and are not overwritten.
  for (int i = 0; i < n; ++i) code[count + i] = other.code[i];
  count += n;
}

CExpressionSystem::CExpression& CExpressionSystem::CExpression::addWords(unsigned short word, bool hasOperand,
                                                                         unsigned short operand) {
  // One or two words are appended and *this is returned for chaining; e.g. addWords(OpConstant,
  // true, 3) appends OpConstant and 3.
  const int n = hasOperand ? 2 : 1;
  if (!reserve(count + n)) return *this;
  code[count] = word;
  if (hasOperand) code[count + 1] = operand;
  count += n;
  return *this;
}

// --- taken lists and watches --------------------------------------------------------------

template <class T>
void CExpressionSystem::unlink(T*& head, T* item) noexcept {
  // Walking the address of each link lets the head be unlinked with no special case.
  for (T** link = &head; *link; link = &(*link)->next) {
    if (*link == item) {
      *link = item->next;
      return;
    }
  }
}

CExpressionSystem::CTakenList::CTakenList(CExpressionSystem& owner, CPtrKeeper<CObjectList*>& pending) noexcept
    : system(&owner), list(pending.detach()), next(owner.takenLists) {
  owner.takenLists = this;
}

CExpressionSystem::CTakenList::~CTakenList() {
  if (system) unlink(system->takenLists, this);
}

CExpressionSystem::CObjectWatch::CObjectWatch(CExpressionSystem& owner, void* watched) noexcept
    : system(&owner), object(watched), next(owner.watches) {
  owner.watches = this;
}

CExpressionSystem::CObjectWatch::~CObjectWatch() {
  if (system) unlink(system->watches, this);
}

// --- the system ---------------------------------------------------------------------------

CExpressionSystem::CExpressionSystem() noexcept {}

CExpressionSystem::~CExpressionSystem() {
  // Entries outliving the system are detached so their destructors do not touch it, and watches
  // also lose their object.
  for (CTakenList* taken = takenLists; taken; taken = taken->next) taken->system = nullptr;
  for (CObjectWatch* watch = watches; watch; watch = watch->next) {
    watch->system = nullptr;
    watch->object = nullptr;
  }
  for (int p = 0; p < pageCount; ++p) delete pages[p];
}

CExpressionSystem::CVariable& CExpressionSystem::slot(int index) const noexcept {
  // Index 1030 = 2 × 512 + 6 selects page 2, slot 6.
  return pages[index >> 9]->slots[index & (PageSlots - 1)];
}

bool CExpressionSystem::addPage() noexcept {
  if (pageCount == MaxPages) return false;
  CPage* page = new CPage;
  // Failure leaves the counts unchanged and makes registerVariable refuse.
  if (!page) return false;
  const int first = pageCount * PageSlots;
  // The last page leaves out its last slot, whose index is NoVariable.
  const int usable = pageCount == MaxPages - 1 ? PageSlots - 1 : PageSlots;
  // Chains the new slots in ascending order; a page is added only when the free chain is empty, so
  // this chain becomes the whole free list.
  for (int k = 0; k < usable; ++k) page->slots[k].nextFree = k + 1 < usable ? first + k + 1 : -1;
  pages[pageCount++] = page;
  slotCount = PageSlots * pageCount;
  firstFreeSlot = first;
  return true;
}

unsigned short CExpressionSystem::registerVariable(void* owner, const float*& value) {
  // On refusal the caller gets NoVariable and a pointer to the constant zero.
  if (firstFreeSlot < 0 && !addPage()) {
    writeLogLine("Too many layout variables: page %i cannot be added, the variable is refused", pageCount + 1);
    value = &ZeroValue;
    return NoVariable;
  }
  const int index = firstFreeSlot;
  CVariable& variable = slot(index);
  firstFreeSlot = variable.nextFree;
  variable.codeLength = 0;
  if (!variable.code.getData()) toInlineStorage(variable.code);
  if (!variable.referrers.getData()) toInlineStorage(variable.referrers);
  variable.referrerCount = 0;
  variable.owner = owner;
  variable.value = 0;
  // This pointer stays valid until the slot is unregistered, because pages never move.
  value = &variable.value;
  return static_cast<unsigned short>(index);
}

void CExpressionSystem::unregisterVariable(unsigned short index) {
  if (!isVariable(index)) return;
  CVariable& variable = slot(index);
  // Every reader becomes a permanent 0. Its program is taken out of the referrer lists it
  // appears in first, so no list names a variable that does not read it.
  CArray<unsigned short, 32> readers;
  // Copied first because removing a reader's program also removes it from this variable's list.
  for (int i = 0; i < variable.referrerCount; ++i) readers.add(variable.referrers[i]);
  variable.referrerCount = 0;
  for (int i = 0; i < readers.getItemCount(); ++i) {
    const int reader = readers[i];
    if (!isVariable(reader)) continue;
    processVariableReferrers(reader, true);
    slot(reader).codeLength = 0;
    slot(reader).value = 0;
  }
  // This variable's own reads are withdrawn from its targets before its program is dropped.
  processVariableReferrers(index, true);
  variable.codeLength = 0;
  toInlineStorage(variable.code);
  toInlineStorage(variable.referrers);
  variable.referrerCount = 0;
  variable.owner = nullptr;
  variable.value = 0;
  // The freed slot goes to the front of the free chain and is reused first.
  variable.nextFree = firstFreeSlot;
  firstFreeSlot = index;
}

int CExpressionSystem::registerConstant(double value) {
  const float f = static_cast<float>(value);
  const int count = constants.getItemCount();
  for (int i = 0; i < count; ++i) {
    // A constant within Tolerance of a pooled one reuses its index, and NaN matches NaN.
    if (std::fabs(constants[i] - f) <= Tolerance || (std::isnan(f) && std::isnan(constants[i]))) return i;
  }
  if (count < MaxConstants) {
    constants.add(f);
    return count;
  }
  // The pool is full: an index past it cannot be written into a program word.
  writeLogLine("Too many layout constants (%i): the nearest one is used", count);
  int nearest = 0;
  for (int i = 1; i < count; ++i)
    if (std::fabs(constants[i] - f) < std::fabs(constants[nearest] - f)) nearest = i;
  return nearest;
}

void CExpressionSystem::assignExpression(int index, const CExpression& program) {
  if (!isVariable(index)) return;
  // Reads of the old program are withdrawn before the copy and those of the new one registered
  // after it; the result is then evaluated at level 0.
  processVariableReferrers(index, true);
  CVariable& variable = slot(index);
  const int n = program.getCount();
  if (!variable.code.updateCapacity(n)) {
    toInlineStorage(variable.code);
    // When growth fails the variable is left without a program and keeps its current value.
    variable.codeLength = 0;
    return;
  }
  for (int i = 0; i < n; ++i) variable.code[i] = program.getWord(i);
  variable.codeLength = n;
  processVariableReferrers(index, false);
  evaluateVariable(index, 0);
}

void CExpressionSystem::assignPermanentValue(int index, double value) {
  if (!isVariable(index)) return;
  processVariableReferrers(index, true);
  slot(index).codeLength = 0;
  setVariableValue(index, static_cast<float>(value), 0);
}

void CExpressionSystem::setVariableValue(int index, float x, int level) {
  if (!isVariable(index)) return;
  CVariable& variable = slot(index);
  // A change within Tolerance neither stores nor propagates, which ends chains that settle; past
  // MaxLevel the change is dropped and logged.
  if (std::fabs(variable.value - x) <= Tolerance) return;
  if (level > MaxLevel) {
    writeLogLine("Too many recursions (level %i)", level);
    return;
  }
  variable.value = x;
  // Depth first: each reader's consequences are complete before the next reader runs.
  for (int i = 0; i < variable.referrerCount; ++i) evaluateVariable(variable.referrers[i], level);
  // The owner is queued after the readers have run.
  if (variable.owner) queue(updateList, variable.owner);
}

void CExpressionSystem::evaluateVariable(int index, int level) {
  if (!isVariable(index)) return;
  const CVariable& variable = slot(index);
  if (variable.codeLength == 0) return;
  float result;
  // A program that fails leaves the value unchanged; level + 1 counts each hop of a chain toward
  // MaxLevel.
  if (runProgram(variable, result)) setVariableValue(index, result, level + 1);
}

// Stack machine that must end with exactly one value; e.g. OpConstant 2.0, OpVariable holding 5.0,
// OpMultiply leaves 10 and returns it. Any malformed step returns false.
bool CExpressionSystem::runProgram(const CVariable& variable, float& result) noexcept {
  const unsigned short* words = variable.code.getData();
  const int length = variable.codeLength;
  float* const stack = evalStack;
  int top = -1;
  for (int i = 0; i < length;) {
    const unsigned short operation = words[i++];
    switch (operation) {
      case OpConstant:
      case OpVariable: {
        // Fails when the operand word is missing or the stack is full.
        if (i >= length || top + 1 >= StackSize) return false;
        const int operand = words[i++];
        if (operation == OpConstant) {
          if (operand >= constants.getItemCount()) return false;
          stack[++top] = constants[operand];
        } else {
          // getValue gives 0 for an index that is not a variable.
          stack[++top] = getValue(operand);
        }
        break;
      }
      case OpHalf:
      case OpFloor:
      case OpNearest: {
        if (top < 0) return false;
        float& a = stack[top];
        a = operation == OpHalf ? a * 0.5f : operation == OpFloor ? std::floor(a) : std::round(a);
        break;
      }
      case OpDivide:
      case OpMax:
      case OpMin:
      case OpSubtract:
      case OpMultiply:
      case OpAdd: {
        if (top < 1) return false;
        const float b = stack[top--];
        float& a = stack[top];
        switch (operation) {
          case OpDivide: a = a / b; break;
          case OpMax: a = a > b ? a : b; break;
          case OpMin: a = a < b ? a : b; break;
          case OpSubtract: a = a - b; break;
          case OpMultiply: a = a * b; break;
          default: a = a + b; break;
        }
        break;
      }
      case OpGuardedDivide:
      case OpClamp: {
        if (top < 2) return false;
        const float c = stack[top--];
        const float b = stack[top--];
        float& a = stack[top];
        if (operation == OpGuardedDivide) {
          // With b within Tolerance of zero the fallback c is used; e.g. 6, 0, 1 gives 1.
          a = std::fabs(b) <= Tolerance ? c : a / b;
        } else {
          // Clamp: 15, 0, 10 gives max(15, 0) = 15 and then min(10, 15) = 10.
          const float m = b > a ? b : a;  // v = a, lo = b, hi = c
          a = c < m ? c : m;
        }
        break;
      }
      case OpMaxOf: {
        if (top < 0) return false;
        // The count sits on top of the values; e.g. 3, 7, 5 with count 3 leaves 7, and a count of
        // 0 pushes 0.
        const float counted = std::round(stack[top--]);
        // A count that is negative, not a number or more than the values below it is malformed.
        if (!(counted >= 0) || counted > float(top + 1)) return false;
        const int n = static_cast<int>(counted);
        float largest = 0;
        if (n > 0) {
          largest = -1e20f;
          for (int k = top - n + 1; k <= top; ++k)
            if (stack[k] > largest) largest = stack[k];
          top -= n;
        }
        stack[++top] = largest;
        break;
      }
      default:
        break;  // an unknown code is a one-word operation that changes nothing
    }
  }
  if (top != 0) return false;
  result = stack[0];
  return true;
}

void CExpressionSystem::processVariableReferrers(int index, bool remove) {
  if (!isVariable(index)) return;
  const CVariable& variable = slot(index);
  const auto reader = static_cast<unsigned short>(index);
  // OpConstant skips its operand, OpVariable consumes its operand, and every other word stands
  // alone.
  for (int i = 0; i < variable.codeLength;) {
    const unsigned short operation = variable.code[i++];
    if (operation == OpConstant) {
      ++i;
      continue;
    }
    if (operation != OpVariable || i >= variable.codeLength) continue;
    const int read = variable.code[i++];
    if (!isVariable(read)) continue;
    CVariable& target = slot(read);
    int found = -1;
    for (int k = 0; k < target.referrerCount; ++k) {
      if (target.referrers[k] == reader) {
        found = k;
        break;
      }
    }
    if (remove) {
      if (found < 0) continue;
      // Later entries are shifted down, so the list keeps its order.
      for (int k = found + 1; k < target.referrerCount; ++k) target.referrers[k - 1] = target.referrers[k];
      --target.referrerCount;
    } else if (found < 0) {
      if (target.referrerCount == target.referrers.getCapacity()) {
        // The heap refused: the list keeps its readers, this one is not entered.
        if (!target.referrers.increaseCapacity(target.referrers.getCapacity() + 2)) continue;
      }
      target.referrers[target.referrerCount++] = reader;
    }
  }
}

void CExpressionSystem::queue(CPtrKeeper<CObjectList*>& list, void* object) {
  // The list is created on first use, an object already queued is not added twice, and each call
  // raises tick work.
  if (!list) {
    list = new CObjectList;
    if (!list) return;
  }
  if (list->find(object) < 0) list->add(object);
  CTickWork::raise();
}

void CExpressionSystem::forgetObject(void* object) noexcept {
  if (!object) return;
  // Queued entries are removed, while entries in taken lists are set to null so positions in a
  // list being processed do not shift.
  CPtrKeeper<CObjectList*>* lists[] = {&rearrangeList, &recompactList, &redrawList, &updateList};
  for (auto* list : lists)
    if (*list) (*list)->remove(object);
  for (CTakenList* taken = takenLists; taken; taken = taken->next) {
    for (int i = 0; i < taken->getItemCount(); ++i)
      if ((*taken->list)[i] == object) (*taken->list)[i] = nullptr;
  }
  for (CObjectWatch* watch = watches; watch; watch = watch->next)
    if (watch->object == object) watch->object = nullptr;
}

float CExpressionSystem::getValue(int index) const noexcept { return isVariable(index) ? slot(index).value : 0.0f; }

int CExpressionSystem::getCodeLength(int index) const noexcept {
  return isVariable(index) ? slot(index).codeLength : 0;
}

// No range check: index must be a registered variable and i below its code length; getReferrer
// below likewise needs i below the referrer count.
unsigned short CExpressionSystem::getCodeWord(int index, int i) const noexcept { return slot(index).code[i]; }

int CExpressionSystem::getReferrerCount(int index) const noexcept {
  return isVariable(index) ? slot(index).referrerCount : 0;
}

unsigned short CExpressionSystem::getReferrer(int index, int i) const noexcept {
  return slot(index).referrers[i];
}

void* CExpressionSystem::getOwner(int index) const noexcept { return isVariable(index) ? slot(index).owner : nullptr; }

}  // namespace qen
