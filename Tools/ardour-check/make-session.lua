-- Makes an Ardour session with one stereo track holding the LV2 form of Kadrin with a few
-- values set, and saves it. Run by Tools/ardour-check/run.sh through ardour7-lua.
local folder, uri = "@FOLDER@", "@URI@"
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
assert(create_session(folder, "kadrin", 48000), "the session was not made")
local listed = false
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.unique_id == uri and p.type == ARDOUR.PluginType.LV2 then listed = true end
end
print("listed: " .. tostring(listed))
local track = Session:new_audio_track(2, 2, nil, 1, "Kadrin", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "the plug-in was not made")
print("inserted: " .. tostring(track:add_processor_by_index(plugin, 0, nil, true) == 0))
-- The controls in port order: enabled, period, duration, freq, gain, variation, signal.
local values = {[1] = 1.0, [3] = 880.0, [4] = -3.0, [5] = 0.0}
for index, value in pairs(values) do ARDOUR.LuaAPI.set_processor_param(plugin, index, value) end
Session:save_state("", false, false, false, false, false)
close_session()
