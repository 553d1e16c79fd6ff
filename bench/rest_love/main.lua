-- The game's start screen at rest, drawn by LOVE for bench_rest:
--
--     love rest_love FRAMES PICTURES
--
-- draws the quads of quads.lua (in their order, each texture's run as one static mesh) FRAMES
-- times and quits. PICTURES is the folder of the PNG files that unpack.py wrote from data.pak.
-- Frames are paced to 60 Hz the way the game paces them when the swap interval is refused:
-- before each flip it sleeps 1 ms at a time until a period has passed since the previous flip,
-- carrying the rounding (at most one period either way) to the next frame.
local quads = require("quads")

local frames, folder
local meshes = {}

local function loadImage(name)
    local path = folder .. "/" .. name .. ".png"
    local file = assert(io.open(path, "rb"))
    local bytes = file:read("*a")
    file:close()
    local image = love.graphics.newImage(love.filesystem.newFileData(bytes, name .. ".png"))
    image:setFilter("linear", "linear")
    image:setWrap("clamp", "clamp")
    return image
end

local function buildMeshes()
    local images = {}
    local run
    for _, quad in ipairs(quads) do
        local name = quad[1]
        images[name] = images[name] or loadImage(name)
        if not run or run.name ~= name then
            run = {name = name, vertices = {}, map = {}}
            meshes[#meshes + 1] = run
        end
        local first = #run.vertices
        for corner = 0, 3 do
            local at = 2 + corner * 8
            run.vertices[first + corner + 1] = {quad[at], quad[at + 1], quad[at + 2], quad[at + 3],
                quad[at + 4], quad[at + 5], quad[at + 6], quad[at + 7]}
        end
        for _, corner in ipairs({1, 2, 3, 1, 3, 4}) do run.map[#run.map + 1] = first + corner end
    end
    for index, run in ipairs(meshes) do
        local mesh = love.graphics.newMesh(run.vertices, "triangles", "static")
        mesh:setVertexMap(run.map)
        mesh:setTexture(images[run.name])
        meshes[index] = mesh
    end
end

function love.run()
    frames = tonumber(arg[2]) or 600
    folder = arg[3] or "."
    buildMeshes()
    local period = 1000 / 60
    local carry = 0
    local lastFlip
    local function now() return math.floor(love.timer.getTime() * 1000) end
    local frame = 0
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        for _, mesh in ipairs(meshes) do love.graphics.draw(mesh) end
        local time = now()
        if lastFlip then
            local target = math.floor(period + carry)
            local elapsed = math.max(1, time - lastFlip)
            local sleeps = 0
            while elapsed < target and sleeps < target do
                love.timer.sleep(0.001)
                time = now()
                elapsed = math.max(1, time - lastFlip)
                sleeps = sleeps + 1
            end
            carry = math.min(period, math.max(-period, carry + period - elapsed))
        end
        lastFlip = time
        love.graphics.present()
        frame = frame + 1
        if frame >= frames then return 0 end
    end
end
