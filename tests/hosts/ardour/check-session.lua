-- ardour7-lua check-session.lua DIR NAME FRAMES INDEX=VALUE...
-- Loads the finished session and checks what the export relies on: the
-- track's region, the session range, the plug-in with its parameters, and the
-- track's connection to the master bus.
local dir, name, frames = arg[1], arg[2], tonumber(arg[3])
local session = load_session(dir, name)
assert(session, "cannot load the session")

local track = session:route_by_name("Input"):to_track()
assert(not track:isnil(), "no track Input")
local regions = {}
for r in track:playlist():region_list():iter() do regions[#regions + 1] = r end
assert(#regions == 1, "expected one region, found " .. #regions)
local region = regions[1]
assert(region:position():samples() == 0 and region:length():samples() == frames,
  "region at " .. region:position():samples() .. " of " .. region:length():samples())
assert(session:current_start_sample() == 0 and session:current_end_sample() == frames,
  "session range " .. session:current_start_sample() .. ".." .. session:current_end_sample())

local plugin = track:nth_plugin(0)
assert(not plugin:isnil(), "the plug-in is missing")
for i = 4, #arg do
  local index, value = string.match(arg[i], "^(%d+)=([%d.]+)$")
  local actual = ARDOUR.LuaAPI.get_processor_param(plugin, tonumber(index))
  -- The plug-in stores 32-bit floats: compare at that precision.
  assert(string.pack("f", actual) == string.pack("f", tonumber(value)),
    "parameter " .. index .. " is " .. actual .. ", expected " .. value)
end

local master_in = session:master_out():input()
for c = 0, 1 do
  assert(track:output():audio(c):connected_to(master_in:audio(c):name()),
    "track output " .. c .. " is not connected to the master bus")
end
print("session checked: 1 region of " .. frames .. " frames, plug-in " .. plugin:name())
close_session()
