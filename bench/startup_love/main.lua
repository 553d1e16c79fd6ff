-- The LÖVE side of bench_startup: loads what the game's start screen loads (its six atlases,
-- the system font at the game's four text sizes, the ingame song streaming), draws each atlas
-- and a line in each size, and quits once the second frame is presented.
local atlases = {}
local fonts = {}
local song
local frames = 0

function love.load()
    for n = 1, 6 do
        atlases[n] = love.graphics.newImage("scene_gamescreen_atlas" .. n .. ".png")
    end
    for _, size in ipairs({52, 40, 34, 30}) do
        fonts[#fonts + 1] = love.graphics.newFont("sysfont.ttf", size)
    end
    song = love.audio.newSource("ingame.mp3", "stream")
    song:setLooping(true)
    song:play()
end

function love.draw()
    -- Two columns of three, each atlas at a third of its size.
    for n, atlas in ipairs(atlases) do
        love.graphics.draw(atlas, (n - 1) % 2 * 384, math.floor((n - 1) / 2) * 341, 0, 1 / 3)
    end
    local y = 40
    for _, font in ipairs(fonts) do
        love.graphics.setFont(font)
        love.graphics.print("Tap to start 0123456789", 40, y)
        y = y + font:getHeight() + 8
    end
    frames = frames + 1
    -- The quit is handled at the top of the next frame, after this one is presented.
    if frames == 2 then love.event.quit() end
end
