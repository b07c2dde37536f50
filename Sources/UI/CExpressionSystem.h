#pragma once
// The layout's dataflow engine: single-precision variables that hold a permanent value or a
// postfix program over constants and other variables. A change re-evaluates, depth first,
// every variable that reads the changed one and queues the owners of the changed variables.
// Besides the variables it keeps the four pending lists through which a view tree defers its
// layout work. One system serves one window; it is used on the interface thread only.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"

namespace qen {

class CExpressionSystem : public CCheckedObject {
 public:
  /// Program words: each operation is one word; the two pushes are followed by an operand.
  enum EOperation : unsigned short {
    OpConstant = 0,       // operand: constant index; pushes the constant
    OpDivide = 1,         // a, b -> a / b
    OpGuardedDivide = 2,  // a, b, c -> c when |b| <= 1e-4, else a / b
    OpHalf = 3,           // a -> a * 0.5
    OpFloor = 4,          // a -> floor(a)
    OpMax = 5,            // a, b -> the larger
    OpMaxOf = 6,          // n values, count n -> the largest (0 when n is 0)
    OpMin = 7,            // a, b -> the smaller
    OpClamp = 8,          // v, lo, hi -> min(hi, max(lo, v)); hi wins when lo > hi
    OpSubtract = 9,       // a, b -> a - b
    OpMultiply = 10,      // a, b -> a * b
    OpAdd = 11,           // a, b -> a + b
    OpNearest = 12,       // a -> nearest integer, halves away from zero
    OpVariable = 13       // operand: variable index; pushes the variable's value
  };

  /// Pages of variables the system can hold, and variables per page.
  static constexpr int MaxPages = 128;
  static constexpr int PageSlots = 512;
  /// Index handed out when a variable is refused (the table is full or the heap is exhausted);
  /// it reads 0 through the value pointer, is never evaluated, and every operation ignores it.
  /// The last slot of the last page is never used, so this index names no variable.
  static constexpr unsigned short NoVariable = 0xFFFF;
  /// Values on the evaluation stack at once; a program needing more is abandoned.
  static constexpr int StackSize = 256;
  /// Deepest propagation level that still stores its value.
  static constexpr int MaxLevel = 200;
  /// Values closer than this count as equal (the single-precision 0.0001).
  static constexpr float Tolerance = 0.0001f;

  /// A program under construction; builders append words and assign it to a variable, which
  /// takes a copy. Copying copies the words.
  class CExpression {
   public:
    CExpression() noexcept = default;
    CExpression(const CExpression& other) { addExpression(other); }
    CExpression& operator=(const CExpression& other);

    /// Appends a push of the constant at index (see registerConstant).
    CExpression& pushConstant(int constantIndex) { return addWords(OpConstant, true, std::uint16_t(constantIndex)); }
    /// Appends a push of the variable's value.
    CExpression& pushVariable(unsigned short variable) { return addWords(OpVariable, true, variable); }
    /// Appends an operation without operand.
    CExpression& apply(EOperation operation) { return addWords(operation, false, 0); }
    /// Appends every word of other (other may be this program).
    void addExpression(const CExpression& other);
    /// Drops every word; the storage stays for reuse.
    void clear() noexcept { count = 0; }

    /// Number of words in use.
    int getCount() const noexcept { return count; }
    /// The word at i (0 <= i < count).
    unsigned short getWord(int i) const noexcept { return code[i]; }

   private:
    CExpression& addWords(unsigned short word, bool hasOperand, unsigned short operand);
    // Room for n words; false when the heap refused it (the program is then dropped).
    bool reserve(int n) noexcept;

    int count = 0;
    CBuffer<unsigned short, 24> code;
  };

  /// A pending list: objects in the order of their first queuing, each once.
  class CObjectList : public CArray<void*, 32>, public CCheckedObject {};

  /// A pending list taken out of the system for working. While it lives, an object that is
  /// forgotten (destroyed) reads as null in it, so no worked list hands out a dead object.
  class CTakenList {
   public:
    /// Takes the whole list out of the system (the system then has none); empty when none.
    CTakenList(CExpressionSystem& system, CPtrKeeper<CObjectList*>& list) noexcept;
    /// Frees the list.
    ~CTakenList();
    CTakenList(const CTakenList&) = delete;
    CTakenList& operator=(const CTakenList&) = delete;

    int getItemCount() const noexcept { return list ? list->getItemCount() : 0; }
    /// The object at i, null when it was forgotten since the list was taken.
    void* operator[](int i) const noexcept { return (*list)[i]; }
    /// True when the system was destroyed while the list was out; nothing may touch it then.
    bool isSystemGone() const noexcept { return system == nullptr; }

   private:
    friend class CExpressionSystem;
    CExpressionSystem* system;
    CPtrKeeper<CObjectList*> list;
    CTakenList* next = nullptr;
  };

  /// Watches one object while work that may destroy it runs: the watch reads null once the
  /// object was forgotten or the system destroyed.
  class CObjectWatch {
   public:
    CObjectWatch(CExpressionSystem& system, void* object) noexcept;
    ~CObjectWatch();
    CObjectWatch(const CObjectWatch&) = delete;
    CObjectWatch& operator=(const CObjectWatch&) = delete;

    /// True while the object lives.
    bool isAlive() const noexcept { return object != nullptr; }

   private:
    friend class CExpressionSystem;
    CExpressionSystem* system;
    void* object;
    CObjectWatch* next = nullptr;
  };

  /// An empty system: no constants, no pages, no pending lists.
  CExpressionSystem() noexcept;
  /// Frees the pages, the lists and the constants; lists taken out and watches read as gone.
  ~CExpressionSystem();
  CExpressionSystem(const CExpressionSystem&) = delete;
  CExpressionSystem& operator=(const CExpressionSystem&) = delete;

  /// A new variable with value 0 and no program, owned by owner (queued on the update list
  /// when its value changes). value receives the address of its value, valid until the
  /// variable is unregistered. Past the table's capacity the variable is refused with a log
  /// line: the result is NoVariable and value points to a constant 0.
  unsigned short registerVariable(void* owner, const float*& value);
  /// Frees the variable; every variable that read it keeps a permanent 0, nothing is queued.
  void unregisterVariable(unsigned short index);
  /// The index of a pooled constant within 1e-4 of value, adding it when none is.
  int registerConstant(double value);
  /// Defines the variable by a copy of program and evaluates it.
  void assignExpression(int index, const CExpression& program);
  /// Drops the variable's program and sets its value.
  void assignPermanentValue(int index, double value);

  /// Stores x unless it is within 1e-4 of the value; re-evaluates the readers and queues the
  /// owner. A change beyond level 200 is dropped with a log line.
  void setVariableValue(int index, float x, int level);
  /// Runs the variable's program and sets its value at level + 1; a permanent value, or a
  /// program that is malformed (it does not leave exactly one value, leaves the stack or
  /// names no constant) changes nothing.
  void evaluateVariable(int index, int level);
  /// Removes (remove) or adds the variable from or to the referrer lists of the variables its
  /// program reads.
  void processVariableReferrers(int index, bool remove);

  /// Queue the object once on the rearrange, recompact, redraw or update list.
  void rearrangeObject(void* object) { queue(rearrangeList, object); }
  void recompactObject(void* object) { queue(recompactList, object); }
  void redrawObject(void* object) { queue(redrawList, object); }
  void updateObject(void* object) { queue(updateList, object); }
  /// Removes a destroyed object from the four lists, from every list taken out and from
  /// every watch. Whatever is destroyed must call this first.
  void forgetObject(void* object) noexcept;

  /// The pending lists, for the consumers that take them (see CTakenList); null when empty.
  CPtrKeeper<CObjectList*>& getRearrangeList() noexcept { return rearrangeList; }
  CPtrKeeper<CObjectList*>& getRecompactList() noexcept { return recompactList; }
  CPtrKeeper<CObjectList*>& getRedrawList() noexcept { return redrawList; }
  CPtrKeeper<CObjectList*>& getUpdateList() noexcept { return updateList; }
  /// True while any of the four lists exists, so an object may wait on it (a taken list leaves
  /// none behind).
  bool hasPendingLists() const noexcept { return rearrangeList || recompactList || redrawList || updateList; }

  /// The current value of a variable; 0 for NoVariable and indexes beyond the table.
  float getValue(int index) const noexcept;
  /// Words in the variable's program; 0 for a permanent value.
  int getCodeLength(int index) const noexcept;
  /// The variable's program word at i.
  unsigned short getCodeWord(int index, int i) const noexcept;
  /// Number of variables that read the variable, and the one at i.
  int getReferrerCount(int index) const noexcept;
  unsigned short getReferrer(int index, int i) const noexcept;
  /// The variable's owner.
  void* getOwner(int index) const noexcept;
  /// The pooled constants.
  int getConstantCount() const noexcept { return constants.getItemCount(); }
  float getConstant(int i) const noexcept { return constants[i]; }
  /// Pages allocated and slots in them.
  int getPageCount() const noexcept { return pageCount; }
  int getSlotCount() const noexcept { return slotCount; }

 private:
  class CVariable;
  class CPage;

  // Takes item out of a chain of taken lists or watches.
  template <class T>
  static void unlink(T*& head, T* item) noexcept;
  bool isVariable(int index) const noexcept { return index >= 0 && index < slotCount && index != NoVariable; }
  CVariable& slot(int index) const noexcept;
  bool addPage() noexcept;
  void queue(CPtrKeeper<CObjectList*>& list, void* object);
  // Runs the program on the stack; true with the single result, false when malformed.
  bool runProgram(const CVariable& variable, float& result) noexcept;

  CArray<float, 32> constants;
  int firstFreeSlot = -1;
  CPtrKeeper<CObjectList*> rearrangeList;
  CPtrKeeper<CObjectList*> recompactList;
  CPtrKeeper<CObjectList*> redrawList;
  float evalStack[StackSize];
  CPtrKeeper<CObjectList*> updateList;
  int slotCount = 0;
  int pageCount = 0;
  CPage* pages[MaxPages] = {};
  // Lists taken out and objects watched, most recent first.
  CTakenList* takenLists = nullptr;
  CObjectWatch* watches = nullptr;
};

}  // namespace qen
