#pragma once
// What the audio-side audio interface needs of the host: channel counts, the sample rate, edit
// gestures and the channel-label import. The host wrapper implements it.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioParam;

/// Answers the audio interface's questions about the host. The counts and the rate are read at
/// the moment a message is sent, on the thread of the host call that sends it.
class CAudioInterfaceDataProvider : public CCheckedObject {
 public:
  virtual ~CAudioInterfaceDataProvider() = default;

  /// The number of internal channels.
  virtual int getInternalChannelCount() const = 0;
  /// The number of channel groups.
  virtual int getGroupCount() const = 0;
  /// The number of input channels.
  virtual int getInputChannelCount() const = 0;
  /// The number of output channels.
  virtual int getOutputChannelCount() const = 0;
  /// The number of side-chain channels.
  virtual int getSidechainChannelCount() const = 0;
  /// The sample rate in Hz.
  virtual double getSampleRate() const = 0;
  /// The interface starts an edit gesture on an element of a parameter.
  virtual void beginParamEdit(CAudioParam* param, int group, int element) = 0;
  /// The gesture on that element ends.
  virtual void endParamEdit(CAudioParam* param, int group, int element) = 0;
  /// The host's channel labels are to be taken over.
  virtual void importChannelLabels() = 0;
};

}  // namespace qen
