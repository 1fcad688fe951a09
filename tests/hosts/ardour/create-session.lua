-- ardour7-lua create-session.lua DIR NAME RATE PLUGIN INDEX=VALUE...
-- Creates a session with one stereo track "Input" whose only plug-in is
-- PLUGIN (found by its name or its unique ID, an LV2 plug-in's URI; a Linux
-- VST, or of the plug-in type named by $TANDREL_PLUGIN_TYPE, such as VST3 or
-- LV2), sets the given plug-in
-- parameters, connects the track to the master bus and saves. The audio
-- region is added to the saved file afterwards: this tool cannot import.
local dir, name, rate, plugin_name = arg[1], arg[2], tonumber(arg[3]), arg[4]
local session = create_session(dir, name, rate)
assert(session, "cannot create the session")

local tracks = session:new_audio_track(2, 2, nil, 1, "Input",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "cannot create the track")
local track = tracks:front()

local plugin_type = ARDOUR.PluginType[os.getenv("TANDREL_PLUGIN_TYPE") or "LXVST"]
local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_name, plugin_type, "")
assert(not plugin:isnil(), "Ardour does not know the plug-in " .. plugin_name)
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")

for i = 5, #arg do
  local index, value = string.match(arg[i], "^(%d+)=([%d.]+)$")
  assert(index, "not INDEX=VALUE: " .. arg[i])
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)),
    "cannot set parameter " .. index)
end

-- Ardour makes the track's master connection asynchronously; make it here.
local out = track:output()
out:disconnect_all(nil)
local master_in = session:master_out():input()
for c = 0, 1 do
  assert(out:audio(c):connect(master_in:audio(c):name()) == 0, "cannot connect to the master bus")
end

-- A VST3 processor takes the values as the host sends them, at the points of
-- the next cycles' parameter queues, and its state is what the session
-- saves: let a few engine cycles pass first.
local engine = Session:engine()
local until_sample = engine:processed_samples() + 4 * 1024
for _ = 1, 1000 do
  if engine:processed_samples() >= until_sample then break end
  ARDOUR.LuaAPI.usleep(10000)
end
assert(engine:processed_samples() >= until_sample, "the engine does not run")

session:save_state("", false, false, false, false, false)
close_session()
