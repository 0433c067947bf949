<Quorbel>
button colour(1, 1, 1, 1), outlinecolour(2, 2, 2, 2), colour:0(3, 3, 3, 3), colour:1(4, 4, 4, 4), textcolour(5,5,5,5), fontcolour(6,6,6,6), trackercolour(7,7,7,7)
rslider fontcolour(70), trackercolour(60, 61, 62), textcolour(50, 51), colour:1(40)
rslider colour(10, 20, 30, 40)
label fontcolour(1, 2, 3)
rslider colour(-1, 256, 1000, 255.9)
</Quorbel>
