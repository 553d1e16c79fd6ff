-- The game's window: 768 x 1024, windowed, asking for vsync as the game does. Modules that the
-- start screen has no use for stay unloaded.
function love.conf(t)
    t.window.title = "bench_startup love"
    t.window.width = 768
    t.window.height = 1024
    t.window.vsync = 1
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
