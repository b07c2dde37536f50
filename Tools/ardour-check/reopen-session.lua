-- Opens the session make-session.lua made and prints the values of its plug-in's controls.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
assert(load_session("@FOLDER@", "kadrin"), "the session did not open")
for route in Session:get_routes():iter() do
  local plugin = route:nth_plugin(0)
  if not plugin:isnil() then
    for index = 0, 6 do
      print(string.format("%s control %d = %g", plugin:display_name(), index,
                          ARDOUR.LuaAPI.get_processor_param(plugin, index, true)))
    end
  end
end
close_session()
