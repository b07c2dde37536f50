// The plug-in wrapper and the instance's audio-side interface object: the wrapper answers the
// interface's questions once it is the data provider, and tells every interface client of
// channel counts, the sample rate and the start and end of processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioInterfaceBase.h"
#include "ParamInterfaceTestSupport.h"
#include "Platform/CMainLoop.h"
#include "UI/CStdEventBridge.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

/// A wrapper of the test project and an editor tree that reaches its interface object the way
/// the editor does, through "BaseConnectorRootPtr", with a client connector that taps the
/// messages it receives.
class WrapperInterface : public WrapperFixture {
 protected:
  void SetUp() override {
    WrapperFixture::SetUp();
    extraCreators = {
        {"test:client-connector", &CTapClientConnector::create, &CParamInterfaceClientConnector::registerHandlers}};
  }
  void TearDown() override {
    if (editor) editor->release();
    editor = nullptr;
    WrapperFixture::TearDown();
  }

  /// Connects an editor tree to the wrapper's instance.
  CTapClientConnector* connect(CTestWrapper* wrapper) {
    CObject* made = nullptr;
    CErrorCode err = CApplication::initRootObject(made, CString());
    EXPECT_FALSE(err);
    editor = made;
    err = editor->setAttribute("BaseConnectorRootPtr", static_cast<void*>(wrapper->getRootObject()), true);
    EXPECT_FALSE(err);
    CStdEventBridge* ui = nullptr;
    err = editor->createChild(ui, "ui:ui-event-bridge", "ui", false);
    EXPECT_FALSE(err);
    CEventParams attrs;
    attrs[CString("base-connector")] = "plugin.interface-base-connector";
    CTapClientConnector* connector = nullptr;
    err = ui->createChild(connector, "test:client-connector", "interface-client-connector", false, &attrs);
    EXPECT_FALSE(err) << narrow(err->getLines());
    return connector;
  }

  /// The events of the audio messages the wrapper causes, in the order delivered; the taps are
  /// cleared.
  static std::vector<std::string> wrapperEvents(CTapClientConnector* connector) {
    std::vector<std::string> events;
    for (const std::string& event : connector->deliveredEvents())
      if (event == "start-viz" || event == "stop-viz" || event == "clear-client" ||
          event == "update-io-channel-counts" || event == "update-sample-rate")
        events.push_back(event);
    connector->clearTaps();
    return events;
  }

  CMainLoop loop;
  CMainLoop::CScopedMain scopedLoop{loop};
  CObject* editor = nullptr;
};

TEST_F(WrapperInterface, TheWrapperAnswersTheInterfaceOncePostInitialised) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  ASSERT_TRUE(wrapper->getInterfaceObject());
  EXPECT_EQ(static_cast<CObject*>(wrapper->getBaseConnector()),
            wrapper->getRootObject()->findObject("plugin.interface-base-connector"));
  CAudioParam* gain = wrapper->param("plugin.modMain.gain");
  wrapper->getInterfaceObject()->beginParamEdit(gain, 0, 0);
  EXPECT_TRUE(wrapper->begins.empty());

  wrapper->postInit();
  wrapper->getInterfaceObject()->beginParamEdit(gain, 0, 0);
  wrapper->getInterfaceObject()->endParamEdit(gain, 0, 0);
  EXPECT_EQ(wrapper->begins, std::vector<int>{1});
  EXPECT_EQ(wrapper->ends, std::vector<int>{1});

  // A client's question is answered with the wrapper's counts.
  wrapper->setInputFormat(2, true, false, 1, true, false);
  wrapper->setOutputFormat(3, true, false);
  CTapClientConnector* connector = connect(wrapper);
  CByteBuffer request;
  const Bytes message = ByteBuilder().str("request-io-channel-counts").i32(connector->getClientId()).bytes;
  ASSERT_TRUE(request.allocinit(int(message.size())));
  for (std::size_t i = 0; i < message.size(); ++i) request[int(i)] = message[i];
  connector->clearTaps();
  EXPECT_TRUE(connector->sendDataToBase(request));
  ASSERT_EQ(connector->delivered.size(), 1u);
  EXPECT_EQ(connector->delivered[0], ByteBuilder().str("update-io-channel-counts").i32(3).i32(3).i32(1).bytes);
}

TEST_F(WrapperInterface, ClientsHearOfCountsRateAndProcessing) {
  for (const bool alwaysActive : {true, false}) {
    start({{"is-viz-always-active", alwaysActive ? "true" : "false"}});
    CTestWrapper* wrapper = makeWrapper();
    CTapClientConnector* connector = connect(wrapper);
    wrapper->postInit();
    // One silent sample at the start, which also configures the host input, and one at the end.
    const std::vector<std::string> running =
        alwaysActive ? std::vector<std::string>{"start-viz", "update-io-channel-counts", "clear-client"}
                     : std::vector<std::string>{"start-viz", "clear-client", "update-io-channel-counts", "stop-viz"};
    EXPECT_EQ(wrapperEvents(connector), running) << alwaysActive;

    wrapper->startProcessing();
    wrapper->startProcessing();
    const std::vector<std::string> started = alwaysActive ? std::vector<std::string>{"start-viz"}
                                                          : std::vector<std::string>{"start-viz", "clear-client"};
    EXPECT_EQ(wrapperEvents(connector), started);
    wrapper->updateSampleRate(48000.0);
    wrapper->updateSampleRate(48000.0);
    EXPECT_EQ(wrapperEvents(connector), std::vector<std::string>{"update-sample-rate"});
    wrapper->updateChannelConfig();
    wrapper->setInputFormat(2, true, false, 0, false, false);
    wrapper->updateChannelConfig();
    wrapper->updateChannelConfig();
    EXPECT_EQ(wrapperEvents(connector),
              (std::vector<std::string>{"update-io-channel-counts", "update-io-channel-counts"}));
    wrapper->finishProcessing();
    wrapper->finishProcessing();
    const std::vector<std::string> finished = {alwaysActive ? "clear-client" : "stop-viz"};
    EXPECT_EQ(wrapperEvents(connector), finished);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace qen::test
