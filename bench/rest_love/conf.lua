-- The game's window: 768 x 1024, windowed, no swap interval (Xvfb refuses one anyway: the loop
-- in main.lua paces the frames as the game does).
function love.conf(t)
    t.identity = "bramble-rest-bench"
    t.window.title = "rest"
    t.window.width = 768
    t.window.height = 1024
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
